// Asks the outer script for a picture of the screen: the driver writes the picture's name
// into a request file, the script takes the picture and deletes the file.
#pragma once
#include <string>

// True when the script asked for pictures (environment variable SFX_SHOT_REQUEST holds the
// request file's Windows path).
bool ScreenshotsWanted();

// Blocks until the picture is taken or the script stops answering; pumps messages meanwhile.
void RequestScreenshot(const std::string& name);
