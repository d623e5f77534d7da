#pragma once

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "platform/SpeechDispatcherTextToSpeech.h"
// Qt's speech-dispatcher plug-in loses Mandarin; speech-dispatcher itself has it.
using PlatformTextToSpeech = SpeechDispatcherTextToSpeech;
#else
#include "platform/QtTextToSpeech.h"
using PlatformTextToSpeech = QtTextToSpeech;
#endif
