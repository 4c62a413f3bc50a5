// The show object: opens the OpenGL window, owns every resource of the show, loads them behind a
// loading screen, plays the scripted timeline and releases everything at the end.
#pragma once

#include "app/Settings.h"

#include <SDL/SDL.h>

#include <cstdint>
#include <functional>

class Camera;
class Fader;
class Model;
class Skybox;
class Sprite;
class Texture;
class VorbisMusic;

// The flags the show's window is opened with: hardware surface and OpenGL, plus full screen when
// the viewer asked for it.
Uint32 videoModeFlags(const Settings& settings);

class Demo {
public:
    explicit Demo(Settings* settings);
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // False when SDL or the window could not be brought up; then nothing may be loaded or drawn.
    bool windowOpen() const { return videoReady; }

    void load();
    void run();
    void frame();
    void drawLoadingScreen();

    Sprite* logoSprite = nullptr;
    Sprite* backdropSprite = nullptr;
    Sprite* creditSprite = nullptr;
    bool quit = false;
    SDL_Event event{};
    Uint32 startTicks = 0;
    Uint32 nowTicks = 0;
    Uint32 lastTicks = 0;
    uint32_t scene = 0;
    float progress = -2.72f;
    VorbisMusic* musicPlayer = nullptr;
    Camera* camera = nullptr;
    Sprite* loadingSprite = nullptr;
    Sprite* titleSprite = nullptr;
    Sprite* presentsSprite = nullptr;
    Sprite* bahSprite = nullptr;
    Texture* whiteTexture = nullptr;
    Texture* blueTexture = nullptr;
    Model* statue = nullptr;
    Model* terrain = nullptr;
    Fader* fader = nullptr;
    Skybox* skybox = nullptr;
    Settings* settings = nullptr;

    // Where the show reads its milliseconds from: SDL_GetTicks, unless a test or the capture tool
    // drives the clock itself.
    Uint32 (*tickSource)() = SDL_GetTicks;
    // Called with each finished picture still in the back buffer, just before it is presented:
    // the only moment it can be read back.
    std::function<void()> beforePresent;
    // Called in a frame after each of its parts is drawn (the clear, a mesh, the sky, a card, the
    // fade) with the part's name, so that the benchmark can time the show's own drawing part by
    // part.
    std::function<void(const char* part)> afterDraw;

private:
    void applyScriptRules(int32_t elapsed);
    void drawScene(float step);
    // Drops the camera's view: what follows is drawn fixed to the screen.
    static void plainView();
    void present();
    void drawn(const char* part);

    bool videoReady = false;
};
