// The pipeline's nameless merged file, replaced at link time: while
// mergedFileNamed is set, no nameless file can be made, as on file systems
// without them, and the run takes the named way.
#pragma once

namespace pipelinetest {

extern bool mergedFileNamed;

}  // namespace pipelinetest
