#!/bin/sh
# A text program that answers at once and starts in a moment: it reads the request to its end and
# answers one generation, whatever was asked. For the summary's benchmark, to tell the application's
# and the engine's part from the start of the scripted program's interpreter
# (CORVELLA_BENCH_TEXT_PROGRAM=bench/app/text-program-at-once.sh).
cat >/dev/null
printf '%s' '{"availability":"available","text":"A Feira Aurora é na sexta; a confirmação vai até quarta."}'
