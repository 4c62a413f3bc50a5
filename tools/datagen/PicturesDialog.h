// The configuration window's pictures: its 384 x 288 background and the check box and radio
// button pictures that the dialog copies over it.
#pragma once

#include "PicturesMotifs.h"

#include <string>

bool makeDialogPictures(const std::string& outDir, const Fonts& fonts);
