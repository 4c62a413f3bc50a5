// The 3DS chunk walk: fills a Model's name and lists from an open file, apart from the model's
// texture and from OpenGL, so that it can be driven straight from a byte buffer.
#pragma once

#include <cstdio>

class Model;

// Walks the chunks from the file's current start to its end. Each vertex, face or mapping list
// read overwrites its array from entry 0 and replaces its count; entries past a shorter later
// list keep what an earlier one put there. Never writes outside the model's arrays, whatever
// the file holds. Does not close the file.
void readThreeDs(std::FILE* file, Model& model);
