#include "scene/Camera.h"

#include "support/TestWindow.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One call on the camera: an update with a time step, repeated, or a change of motion kind.
struct Step {
    enum Kind { Update, SetKind } kind;
    float value;
    int repeat = 1;
};

Step update(float dt, int repeat = 1) {
    return {Step::Update, dt, repeat};
}
Step setKind(int kind) {
    return {Step::SetKind, float(kind), 1};
}

struct CameraCase {
    std::string name;
    Vec3 start;
    int32_t kind;
    float speed;
    std::vector<Step> steps;
    Vec3 eye;
    float expectedSpeed;
    int32_t expectedKind;
};

// Every value here is exact in binary floating point, so the comparisons can be exact.
const std::vector<CameraCase> kCameraCases = {
    // Construction: which kinds negate the speed, and where each kind moves the eye.
    {"kind 0 stays", {1, 2, 3}, 0, 3, {update(0.5f)}, {1, 2, 3}, 3, 0},
    {"kind 1 rises", {1, 2, 3}, 1, 3, {update(0.5f)}, {1, 3.5f, 3}, 3, 1},
    {"kind 2 falls", {1, 2, 3}, 2, 3, {update(0.5f)}, {1, 0.5f, 3}, -3, 2},
    {"kind 3 goes -x", {1, 2, 3}, 3, 3, {update(0.5f)}, {-0.5f, 2, 3}, -3, 3},
    {"kind 4 goes +x", {1, 2, 3}, 4, 3, {update(0.5f)}, {2.5f, 2, 3}, 3, 4},
    {"kind 5 goes -z", {1, 2, 3}, 5, 3, {update(0.5f)}, {1, 2, 1.5f}, -3, 5},
    {"kind 6 goes +z", {1, 2, 3}, 6, 3, {update(0.5f)}, {1, 2, 4.5f}, 3, 6},
    {"kind 7 stays", {1, 2, 3}, 7, 3, {update(0.5f)}, {1, 2, 3}, 3, 7},
    {"kind -1 stays", {1, 2, 3}, -1, 3, {update(0.5f)}, {1, 2, 3}, 3, -1},
    {"kind 2, negative speed rises", {1, 2, 3}, 2, -3, {update(0.5f)}, {1, 3.5f, 3}, 3, 2},
    {"no update, no motion", {1, 2, 3}, 4, 3, {}, {1, 2, 3}, 3, 4},

    // The show's camera.
    {"show camera", {0, -20, -30}, 5, 5, {update(0.5f)}, {0, -20, -32.5f}, -5, 5},
    {"show camera stopped", {0, -20, -30}, 5, 5, {setKind(0), update(1, 3)}, {0, -20, -30}, 5, 0},
    {"same kind is no change", {0, -20, -30}, 5, 5, {setKind(5), update(1)}, {0, -20, -35}, -5, 5},
    {"stop and restart resumes",
     {0, -20, -30},
     5,
     5,
     {setKind(0), setKind(5), update(1)},
     {0, -20, -35},
     -5,
     5},
    {"change 5 to 6 reverses", {0, -20, -30}, 5, 5, {setKind(6), update(1)}, {0, -20, -25}, 5, 6},
    {"change 0 to 4 reverses", {0, 0, 0}, 0, 2, {setKind(4), update(1)}, {-2, 0, 0}, -2, 4},

    // Kind 4, speed 2 from x = 0: out to the bound at 200, back to -200, out again.
    {"kind 4 reaches 200", {0, 0, 0}, 4, 2, {update(10, 10)}, {200, 0, 0}, 2, 4},
    {"kind 4 turns at 200", {0, 0, 0}, 4, 2, {update(10, 11)}, {180, 0, 0}, -2, 4},
    {"kind 4 reaches -200", {0, 0, 0}, 4, 2, {update(10, 30)}, {-200, 0, 0}, -2, 4},
    {"kind 4 turns at -200", {0, 0, 0}, 4, 2, {update(10, 31)}, {-180, 0, 0}, 2, 4},
    {"overshoot comes back", {199, 0, 0}, 4, 2, {update(1, 2)}, {199, 0, 0}, -2, 4},

    // Bounds are measured from the world origin, not from where the eye started.
    {"kind 5 beyond -500", {0, -20, -600}, 5, 5, {update(1)}, {0, -20, -595}, 5, 5},
    {"kind 6 beyond +100", {0, 0, 150}, 6, 1, {update(1)}, {0, 0, 149}, -1, 6},
    {"kind 2 on its bound", {0, -100, 0}, 2, 1, {update(1)}, {0, -99, 0}, 1, 2},
    {"kind 1 just inside", {0, 99, 0}, 1, 1, {update(1)}, {0, 100, 0}, 1, 1},
};

TEST(CameraTest, MotionTable) {
    for (const CameraCase& c : kCameraCases) {
        SCOPED_TRACE(c.name);
        Camera camera(c.start.x, c.start.y, c.start.z, c.kind, c.speed);
        for (const Step& step : c.steps) {
            for (int i = 0; i < step.repeat; ++i) {
                if (step.kind == Step::Update)
                    camera.update(step.value);
                else
                    camera.setMotionKind(static_cast<int32_t>(step.value));
            }
        }
        EXPECT_EQ(camera.eye.x, c.eye.x);
        EXPECT_EQ(camera.eye.y, c.eye.y);
        EXPECT_EQ(camera.eye.z, c.eye.z);
        EXPECT_EQ(camera.speed, c.expectedSpeed);
        EXPECT_EQ(camera.motionKind, c.expectedKind);
        // The point looked at is fixed at construction and never follows the eye.
        EXPECT_EQ(camera.lookAt.x, c.start.x);
        EXPECT_EQ(camera.lookAt.y, c.start.y - 10);
        EXPECT_EQ(camera.lookAt.z, -500);
    }
}

// A look-at matrix computed from its definition, column-major as OpenGL stores it.
std::vector<double> lookAtMatrix(Vec3 eye, Vec3 centre) {
    double f[3] = {centre.x - double(eye.x), centre.y - double(eye.y), centre.z - double(eye.z)};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= fl;
    // s = f x up with up = +y, then u = s x f.
    double s[3] = {-f[2], 0, f[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    for (double& v : s)
        v /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                         s[0] * f[1] - s[1] * f[0]};
    const double e[3] = {eye.x, eye.y, eye.z};
    const double rows[3][3] = {{s[0], s[1], s[2]}, {u[0], u[1], u[2]}, {-f[0], -f[1], -f[2]}};
    std::vector<double> m(16, 0.0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[c * 4 + r] = rows[r][c];
        m[12 + r] = -(rows[r][0] * e[0] + rows[r][1] * e[1] + rows[r][2] * e[2]);
    }
    m[15] = 1.0;
    return m;
}

// Column-major product a * b.
std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> m(16, 0.0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

// update multiplies the look-at view from the moved eye onto whatever matrix is current; it
// neither replaces it nor uses the eye from before the step.
TEST(CameraTest, UpdateMultipliesLookAtFromMovedEye) {
    TestWindow window;
    ASSERT_TRUE(window.ok());

    struct ViewCase {
        Vec3 start;
        int32_t kind;
        float speed;
        float dt;
        Vec3 movedEye;
    };
    const ViewCase cases[] = {
        {{0, -20, -30}, 5, 5, 0.5f, {0, -20, -32.5f}},
        {{7, 3, 40}, 3, 4, 2, {-1, 3, 40}},
        {{-5, 12, 8}, 0, 1, 1, {-5, 12, 8}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.kind);
        Camera camera(c.start.x, c.start.y, c.start.z, c.kind, c.speed);
        camera.setLookAt(2, -4, -300);

        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
        camera.update(c.dt);

        GLdouble actual[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, actual);
        std::vector<double> translate(16, 0.0);
        translate[0] = translate[5] = translate[10] = translate[15] = 1;
        translate[12] = 1, translate[13] = 2, translate[14] = 3;
        const std::vector<double> expected =
            multiply(translate, lookAtMatrix(c.movedEye, {2, -4, -300}));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-4) << "element " << i;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
