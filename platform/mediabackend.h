#pragma once
// Which media back end the players of this process use, and whether a player can be made with it.
//
// The GStreamer back end builds its player from GStreamer's element plugins; where they are missing it
// dereferences null inside the player's constructor and ends the process. The FFmpeg back end links its
// libraries directly, so a process that has its plugin can always make a player.
#include <QString>

namespace platform {
// Chooses the back end for this process: the one the user names in QT_MEDIA_BACKEND, otherwise FFmpeg. Must run
// before the QApplication is made and before anything makes a media object: the choice is read once.
void chooseMediaBackEnd();
// The chosen back end's name ("ffmpeg", "gstreamer", …); "" when none was chosen.
QString mediaBackEnd();
// True when a player can be made with the chosen back end without harm: its plugin loads and, for GStreamer,
// the elements its player is built from are installed. Makes no player; the answer is kept for the process.
bool mediaBackEndUsable();
} // namespace platform
