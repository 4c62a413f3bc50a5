// state_bench: what the per-pixel and per-vertex costs are made of, by experiments the show never
// makes. One full-window layer (the backdrop) drawn with each part of the fixed OpenGL state
// switched off in turn, and the meshes' vertex cost with nothing rasterised. They change state in
// a show that is thrown away after; they only tell which part costs what on this renderer.
#include "support/BenchShow.h"
#include "support/Child.h"
#include "support/Machine.h"
#include "support/Statistics.h"

#include "app/Demo.h"
#include "app/Timeline.h"
#include "model/Model.h"
#include "scene/Sprite.h"
#include "scene/Texture.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Model::draw's loop with the pointer forms of the same calls: the same vertices in the same
// immediate mode, fewer arguments to pass.
void drawMeshWithPointerCalls(const Model& model) {
    glPushMatrix();
    glTranslatef(model.x, model.y, model.z);
    model.texture->bind();
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < model.faceCount; ++i) {
        for (uint32_t corner : model.faces[i]) {
            glTexCoord2fv(model.texCoords[corner]);
            glVertex3fv(model.vertices[corner]);
        }
    }
    glEnd();
    glPopMatrix();
}

struct Case {
    const char* key;
    GLenum switchedOff; // 0: the show's own state
    std::function<void()> prepare;
    std::function<void()> draw;
};

int childExperiments(int width, int height, int repeats) {
    Settings settings = benchSettings(width, height);
    Demo* demo = loadClockedShow(settings);
    if (demo == nullptr)
        return 1;
    demo->frame(); // every draw below then runs with the renderer warmed up

    auto clearAll = [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };
    auto at = [](float depth) {
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, depth);
    };
    auto layer = [&] {
        at(kBackdropDepth);
        demo->backdropSprite->draw();
    };
    // Far behind the eye every triangle is clipped away after its vertices are transformed.
    auto behindTheEye = [&] { at(5000.0f); };
    const std::vector<Case> cases = {
        {"clear", 0, [] {}, clearAll},
        {"layer", 0, clearAll, layer},
        {"layer_blend_off", GL_BLEND, clearAll, layer},
        {"layer_texture_off", GL_TEXTURE_2D, clearAll, layer},
        {"layer_depth_test_off", GL_DEPTH_TEST, clearAll, layer},
        // A layer behind a nearer one: what the depth test saves (the credits' backdrop).
        {"layer_hidden", 0,
         [&] {
             clearAll();
             at(kCardDepth);
             demo->creditSprite->draw();
         },
         layer},
        {"terrain_unseen", 0, behindTheEye, [&] { demo->terrain->draw(); }},
        {"terrain_unseen_pointer_calls", 0, behindTheEye,
         [&] { drawMeshWithPointerCalls(*demo->terrain); }},
        {"statue_unseen", 0, behindTheEye, [&] { demo->statue->draw(); }},
        {"statue_unseen_pointer_calls", 0, behindTheEye,
         [&] { drawMeshWithPointerCalls(*demo->statue); }},
    };
    // Round after round of every case, so that a busy moment of the machine spreads over all of
    // them instead of spoiling one.
    std::vector<std::vector<double>> wall(cases.size()), processor(cases.size());
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].switchedOff != 0)
                glDisable(cases[i].switchedOff);
            cases[i].prepare();
            glFinish();
            const double processorStart = processorMs();
            const BenchClock::time_point start = BenchClock::now();
            cases[i].draw();
            glFinish();
            wall[i].push_back(millisecondsSince(start));
            processor[i].push_back(processorMs() - processorStart);
            if (cases[i].switchedOff != 0)
                glEnable(cases[i].switchedOff);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        emitResult(cases[i].key, median(wall[i]));
        emitResult(std::string(cases[i].key) + ".cpu", median(processor[i]));
    }
    delete demo;
    emitDone();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (isChildRun(argc, argv)) {
        if (prepareBench(argc, argv, "state_bench") >= 0)
            return 1;
        return childExperiments(childNumber(argc, argv, 2), childNumber(argc, argv, 3),
                                childNumber(argc, argv, 4));
    }
    const int repeats = onlyOption(argc, argv, "--repeats", 9,
                                   "usage: state_bench [--repeats N]  (rounds of every case, 9)");
    if (repeats == 0)
        return 2;
    const int prepared = prepareBench(argc, argv, "state_bench");
    if (prepared >= 0)
        return prepared;

    std::printf("# What the costs are made of (wall ms / processor ms, medians of %d rounds)\n\n",
                repeats);
    printMachineLine();
    std::printf("\nA layer is the backdrop filling the window, drawn after a clear. The unseen "
                "meshes are drawn far behind the eye: every vertex transformed, nothing "
                "rasterised; then the same with glTexCoord2fv/glVertex3fv.\n\n");
    const char* columns[] = {"clear",
                             "layer",
                             "layer_blend_off",
                             "layer_texture_off",
                             "layer_depth_test_off",
                             "layer_hidden",
                             "terrain_unseen",
                             "terrain_unseen_pointer_calls",
                             "statue_unseen",
                             "statue_unseen_pointer_calls"};
    std::vector<ChildResult> runs;
    for (const WindowSize& size : kWindowSizes) {
        runs.push_back(
            runChild(selfPath(), {"--child", std::to_string(size.width),
                                  std::to_string(size.height), std::to_string(repeats)}));
    }
    printTableHead({"case"}, {std::begin(kWindowSizes), std::end(kWindowSizes)}, {"%s"});
    for (const char* column : columns) {
        std::printf("| %s |", column);
        for (const ChildResult& run : runs) {
            if (run.ok)
                std::printf(" %.2f / %.2f |", run.first(column),
                            run.first(std::string(column) + ".cpu"));
            else
                std::printf(" - |");
        }
        std::printf("\n");
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].ok)
            printFailure("experiments at " + sizeName(kWindowSizes[i]), runs[i]);
    }
    std::printf("\nLoad average at the end: %s.\n", loadAverage().c_str());
    return 0;
}
