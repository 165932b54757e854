#pragma once
// Reading text aloud through the festival program ("festival --tts", found on
// the search path), which runs in the background as the current speech
// process. A new speak_text stops the speech still running.
#include "core/types.h"

class MARN_STRING;

// Starts speaking the text; true when festival could be started.
bool speak_text(const char* text);
// True while the current speech process runs (an ended one is reaped).
bool is_speaking();
// Kills the current speech process, if any, and forgets it.
void stop_speaking();

// The text as festival gets it: the first ',' becomes a blank, then the first
// '.', the first '!' and the first ';' each become a ','.
void speech_text(const char* text, MARN_STRING* spoken);
