#pragma once

// A file in a job folder the list does not name.
