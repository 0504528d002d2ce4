// The pipeline's nameless merged file, replaced at link time: while
// mergedFileNamed is set, no nameless file can be made, as on file systems
// without them, and the run takes the named way. Every merged file a run
// makes is first asked for here, so mergedFilesMade counts the merges.
#pragma once

namespace pipelinetest {

extern bool mergedFileNamed;
extern unsigned mergedFilesMade;

}  // namespace pipelinetest
