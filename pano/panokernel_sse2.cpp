// The vector routine for processors with SSE2 (every x86-64 one), 2 doubles a vector.
#define PANO_KERNEL_LANES 2
#define PANO_KERNEL_NAME PanoKernelSse2
#include "panokernelbody.h"
