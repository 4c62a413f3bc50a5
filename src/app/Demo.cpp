// The show object: window and OpenGL set-up, the loading order, the loading screen, the timeline
// and the teardown.
#include "app/Demo.h"

#include "app/Fader.h"
#include "app/GlState.h"
#include "app/ShowFiles.h"
#include "app/Stage.h"
#include "app/Timeline.h"
#include "audio/VorbisMusic.h"
#include "model/Model.h"
#include "scene/Camera.h"
#include "scene/Skybox.h"
#include "scene/Sprite.h"
#include "scene/Texture.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

constexpr Uint32 kSdlSubsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;
constexpr const char* kWindowCaption = "Tallow - Glimmerwick";

// The loading bar: its left end is fixed, its right end is `progress`, which each redraw moves
// one step toward its limit.
constexpr float kBarLeft = -2.72f;
constexpr float kBarLimit = 2.0f;
constexpr float kBarStep = 0.502f;
constexpr float kLoadingDepth = -5.8f;
constexpr float kBarBelowCentre = -1.65f;
constexpr float kBarInFront = 0.1f;

GLfloat barVertices[4][3];
const GLfloat barTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Bottom-left, bottom-right, top-right, top-left: counter-clockwise, so front-facing.
const GLubyte barIndices[4] = {3, 2, 1, 0};

} // namespace

Uint32 videoModeFlags(const Settings& settings) {
    Uint32 flags = SDL_HWSURFACE | SDL_OPENGL;
    if (settings.fullscreen)
        flags |= SDL_FULLSCREEN;
    return flags;
}

Demo::Demo(Settings* settings) : settings(settings) {
    const int width = settings->width;
    const int height = settings->height;
    const int depth = settings->depth;
    quit = false;
    progress = kBarLeft;

    for (int corner = 0; corner < 4; ++corner) {
        barVertices[corner][0] = kBarLeft;
        barVertices[corner][1] = corner < 2 ? 0.2f : -0.2f;
        barVertices[corner][2] = kBarInFront;
    }

    std::fputs(" ", stderr);

    // A show that cannot open its window must not pretend to run: no OpenGL call is made without
    // a context, and the entry reports the failure. A missing audio device is no such failure:
    // SDL refuses the whole set when one subsystem fails, so the show starts again without audio,
    // and the music reports its missing device itself while the show plays silent.
    if (SDL_Init(kSdlSubsystems) < 0 && SDL_Init(kSdlSubsystems & ~SDL_INIT_AUDIO) < 0) {
        std::fprintf(stderr, "Glimmerwick: could not start SDL: %s\n", SDL_GetError());
        return;
    }
    SDL_WM_SetCaption(kWindowCaption, nullptr);
    if (SDL_SetVideoMode(width, height, depth, videoModeFlags(*settings)) == nullptr) {
        std::fprintf(stderr, "Glimmerwick: could not open a %dx%d window: %s\n", width, height,
                     SDL_GetError());
        return;
    }
    videoReady = true;
    SDL_ShowCursor(SDL_DISABLE);

    setFixedGlState(width, height);

    loadingSprite = new Sprite(kLoadingPicture, 8, 6, 0, 0, 0, 0, 0, 0);
    whiteTexture = new Texture(kWhitePicture);
    drawLoadingScreen();
}

void Demo::load() {
    if (settings->music)
        musicPlayer = new VorbisMusic(kMusic);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera = new Camera(kEyeStart.x, kEyeStart.y, kEyeStart.z, kEyeMotionKind, kEyeSpeed);
    drawLoadingScreen();

    skybox = new Skybox();
    titleSprite = new Sprite(kTitlePicture, 12, 3, 0, 0, -2, 0, 0, 0);
    presentsSprite = new Sprite(kPresentsPicture, 6, 1.5f, 0, 0, 0, 0, 0, 0);
    logoSprite = new Sprite(kLogoPicture, 6, 1.5f, 0, 0, 0, 0, 0, 0);
    bahSprite = new Sprite(kBahPicture, 8, 6, 0, 0, 0, 0, 0, 0);
    backdropSprite = new Sprite(kBackdropPicture, 100, 75, 0, 0, 0, 0, 0, 0);
    statue = new Model(kStatueMesh, kStatuePicture, kStatuePlace.x, kStatuePlace.y, kStatuePlace.z);
    statue->setRotating(1);
    drawLoadingScreen();

    blueTexture = new Texture(kBluePicture);
    terrain =
        new Model(kTerrainMesh, kTerrainPicture, kTerrainPlace.x, kTerrainPlace.y, kTerrainPlace.z);
    drawLoadingScreen();
    drawLoadingScreen();

    fader = new Fader();
    drawLoadingScreen();
    drawLoadingScreen();

    creditSprite = new Sprite(kCreditPicture, 8, 6, 0, 0, 0, 0, 0, 0);
    scene = 1;
    startTicks = tickSource();
    lastTicks = startTicks;
}

Demo::~Demo() {
    // The audio thread reads the decoder until the device is closed, so the player goes first,
    // while everything else still exists.
    if (settings->music && musicPlayer) {
        delete musicPlayer;
        musicPlayer = nullptr;
    }
    delete skybox;
    delete blueTexture;
    delete loadingSprite;
    delete titleSprite;
    delete presentsSprite;
    delete logoSprite;
    delete bahSprite;
    delete whiteTexture;
    delete statue; // releases only its own texture, never the lent white or blue one
    delete terrain;
    delete backdropSprite;
    delete creditSprite;
    delete camera;
    delete fader;
    SDL_Quit();
}

void Demo::drawLoadingScreen() {
    if (progress < kBarLimit)
        progress += kBarStep;
    barVertices[1][0] = progress;
    barVertices[2][0] = progress;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, kLoadingDepth);
    loadingSprite->draw();

    glPushMatrix();
    // In front of the picture so that it passes the depth test over it.
    glTranslatef(0.0f, kBarBelowCentre, kBarInFront);
    whiteTexture->bind();
    glVertexPointer(3, GL_FLOAT, 0, barVertices);
    glTexCoordPointer(2, GL_FLOAT, 0, barTexCoords);
    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, barIndices);
    glPopMatrix();

    glFlush();
    present();
}

void Demo::run() {
    if (settings->music && musicPlayer)
        musicPlayer->play();
    while (!quit)
        frame();
}

void Demo::frame() {
    // One event per frame; only Escape acts. Closing the window does not end the show.
    if (SDL_PollEvent(&event) && event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        quit = true;
        return;
    }

    nowTicks = tickSource();
    const float step = static_cast<float>(nowTicks - lastTicks) / 1000.0f;
    const int32_t elapsed = static_cast<int32_t>(nowTicks - startTicks);
    if (elapsed >= kShowLengthMs) {
        quit = true;
        return;
    }

    applyScriptRules(elapsed);

    // Waiting for the previous frame keeps the CPU from queueing frames ahead of the clock.
    glFinish();
    glFlush();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawn("clear");
    glLoadIdentity();
    glPushMatrix();
    camera->update(step);
    drawScene(step);
    glPopMatrix();
    glFlush();
    present();

    lastTicks = nowTicks;
}

void Demo::applyScriptRules(int32_t elapsed) {
    const uint32_t before = scene;
    scene = applySceneRules(kSceneRules, scene, elapsed);
    // The statue is seen from a fixed eye. The scene never returns to it, so this happens once.
    if (scene == kStatueScene && before != kStatueScene) {
        camera->setMotionKind(0);
        camera->setEye(kStatueEye[0], kStatueEye[1], kStatueEye[2]);
    }
    if (const FlickerWindow* window = flickerAt(elapsed))
        statue->setTexture(window->blue ? blueTexture : whiteTexture);
    scene = applySceneRules(kLateSceneRules, scene, elapsed);
}

void Demo::present() {
    if (beforePresent)
        beforePresent();
    SDL_GL_SwapBuffers();
}

void Demo::drawn(const char* part) {
    if (afterDraw)
        afterDraw(part);
}

void Demo::plainView() {
    glPopMatrix();
    glPushMatrix();
}

void Demo::drawScene(float step) {
    auto drawCard = [this](Sprite* card, float depth, const char* part) {
        plainView();
        glTranslatef(0.0f, 0.0f, depth);
        card->draw();
        drawn(part);
    };

    switch (scene) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        terrain->draw();
        drawn("terrain");
        plainView();
        skybox->draw();
        drawn("sky");
        if (scene == 2)
            drawCard(logoSprite, kCardDepth, "logo");
        else if (scene == 3)
            drawCard(presentsSprite, kCardDepth, "presents");
        else if (scene == 4)
            drawCard(titleSprite, kCardDepth, "title");
        break;
    case 6:
        statue->draw();
        drawn("statue");
        drawCard(backdropSprite, kBackdropDepth, "backdrop");
        break;
    case 7:
        statue->draw();
        drawn("statue");
        drawCard(creditSprite, kCardDepth, "credits");
        drawCard(backdropSprite, kBackdropDepth, "backdrop");
        drawCard(bahSprite, kCardDepth, "bah");
        break;
    case 8:
    case 9:
        drawCard(bahSprite, kCardDepth, "bah");
        if (scene == 9) {
            fader->advance(step);
            fader->draw();
            drawn("fade");
        }
        break;
    default:
        break; // 98: the closing black
    }
}
