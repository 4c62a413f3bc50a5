// Any bytes through the 3DS chunk walk. Beyond surviving under the sanitizers, what the walk kept
// must be safe to draw: counts within the arrays, every face corner inside them, and a name that
// ends within its 20 bytes.
#include "model/Model.h"
#include "model/ThreeDsReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One model for the whole run, since the record is about 1 MB. The walk never looks at what an
// earlier input left in the lists, so only the counts and the name are reset between inputs.
// Its texture path names no PNG, so no picture is decoded and no OpenGL is needed.
Model& sharedModel() {
    static Model* model = new Model("/dev/null", "no-picture", 0.0f, 0.0f, 0.0f);
    return *model;
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "model_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0; // an empty file holds no chunk, and fmemopen may refuse an empty buffer
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return 0;
    Model& model = sharedModel();
    model.vertexCount = 0;
    model.faceCount = 0;
    std::memset(model.name, 0, sizeof model.name);

    readThreeDs(file, model);
    std::fclose(file);

    const uint32_t capacity = Model::kMaxListEntries;
    require(model.vertexCount <= capacity, "vertex count beyond the array");
    require(model.faceCount >= 0 && uint32_t(model.faceCount) <= capacity,
            "face count outside the array");
    for (int32_t i = 0; i < model.faceCount; ++i)
        for (uint32_t corner : model.faces[i])
            require(corner < capacity, "face corner outside the arrays");
    require(std::memchr(model.name, 0, sizeof model.name) != nullptr, "name without terminator");
    return 0;
}
