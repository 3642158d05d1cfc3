#pragma once

namespace bl {

// The CPUs this process may run on (its affinity mask), at least 1: a pinned process or a
// container sees fewer than the machine has, and more threads than that only wait.
int UsableCpuCount();

}  // namespace bl
