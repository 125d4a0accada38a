// The record of kernel calls that the desktop offers tests, and the snooze divisor.
#ifndef PLATFORM_KERNEL_TRACE_H
#define PLATFORM_KERNEL_TRACE_H

#include <Desktop.h>

namespace BPrivate {

bool KernelRecording();
void RecordKernelCall(desktop::KernelCall::Kind kind, sem_id sem, uint32 flags, bigtime_t time,
                      status_t result);
int32 SnoozeDivisor();

} // namespace BPrivate

#endif
