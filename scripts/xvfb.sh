#!/usr/bin/env bash
# Starts the X server the scripts and the window tests use: xvfb.sh [Xvfb arguments: a display
# such as :97, or -displayfd N]. -noreset: without it the server resets whenever its last client
# leaves and refuses connections meanwhile.
exec Xvfb "$@" -screen 0 1920x1080x24 -nolisten tcp -noreset
