#pragma once

#include <QObject>
#include <QQmlEngine>
