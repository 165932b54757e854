/*
 * Plays the global click sound only when one is set and loaded.
 */
#include "wm/click_sound.h"

#include "platform/linux/sound_buffer.h"

SOUND_BUFFER* click_sound = nullptr;

void play_click_sound()
{
    if (click_sound != nullptr && click_sound->loaded)
        click_sound->play();
}
