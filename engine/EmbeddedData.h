#pragma once
#include <cstddef>

namespace kov3 {

// Read-only constant data compiled into the binary (the files of data/*.bin,
// looked up by base name such as "wtsaw_data").
struct EmbeddedBlob
{
    const unsigned char* data;
    std::size_t size;
};

EmbeddedBlob findEmbeddedData(const char* name);

}
