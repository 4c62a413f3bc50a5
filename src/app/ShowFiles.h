// The files the show reads from its data folder, under their fixed names. The show loads them;
// the benchmarks decode the same ones.
#pragma once

#include "scene/Skybox.h"

inline constexpr const char* kLoadingPicture = "data/loading.png";
inline constexpr const char* kWhitePicture = "data/white.png"; // loading bar, flicker
inline constexpr const char* kBluePicture = "data/blue.png";   // flicker
inline constexpr const char* kTitlePicture = "data/glimmerwick.png";
inline constexpr const char* kPresentsPicture = "data/presents.png";
inline constexpr const char* kLogoPicture = "data/tallow.png";
inline constexpr const char* kBahPicture = "data/bah.png";
inline constexpr const char* kBackdropPicture = "data/backback.png";
inline constexpr const char* kCreditPicture = "data/credit.png";
inline constexpr const char* kStatueMesh = "data/medusa.3ds";
inline constexpr const char* kStatuePicture = "data/tingenmin.png";
inline constexpr const char* kTerrainMesh = "data/terrain.3ds";
inline constexpr const char* kTerrainPicture = "data/sand.png";
inline constexpr const char* kMusic = "data/music.ogg";

// Every picture the show decodes, in the order it loads them.
inline constexpr const char* kShowPictures[] = {
    kLoadingPicture,        kWhitePicture,          kSkyboxFacePictures[0], kSkyboxFacePictures[1],
    kSkyboxFacePictures[2], kSkyboxFacePictures[3], kSkyboxFacePictures[4], kSkyboxFacePictures[5],
    kTitlePicture,          kPresentsPicture,       kLogoPicture,           kBahPicture,
    kBackdropPicture,       kStatuePicture,         kBluePicture,           kTerrainPicture,
    kCreditPicture,
};
inline constexpr const char* kShowMeshes[] = {kStatueMesh, kTerrainMesh};
