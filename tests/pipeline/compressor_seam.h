// libdeflate's compressor, replaced at link time: while a CompressorsRunOut
// lives, no compressor can be allocated, as when memory has run out.
#pragma once

namespace pipelinetest {

class CompressorsRunOut {
public:
    CompressorsRunOut();
    ~CompressorsRunOut();
    CompressorsRunOut(const CompressorsRunOut&) = delete;
    CompressorsRunOut& operator=(const CompressorsRunOut&) = delete;
};

}  // namespace pipelinetest
