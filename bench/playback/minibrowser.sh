#!/bin/sh
# WebKitGTK's own browser ($MINIBROWSER) on the page $BARE_PAGE, with the
# settings the program gives its view: media start without a gesture, and
# damage tracking, which the program turns on under software GL
# (host/src/platform/media_environment.cpp). The real-program helper starts
# a binary without arguments, hence this script.
exec "$MINIBROWSER" --autoplay-policy=allow --media-playback-requires-user-gesture=false -F UseDamagingInformationForCompositing "$BARE_PAGE"
