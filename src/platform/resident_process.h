#pragma once
// A child process that stays: started once, then talked to over its
// standard input and standard output while it runs, its standard error read
// apart. Like the children of runProcess it ends with the program
// (endChildProcesses, or the program's own death), with everything it started.
#include <cstddef>
#include <memory>
#include <string_view>

#include "error.h"
#include "platform/process.h"

namespace qh {

struct ResidentChild;

// Ends the child (and what it started) if it still runs, waits for it and
// closes the pipes. Reads and writes on it must have returned first.
struct ResidentChildDeleter {
    void operator()(ResidentChild* child) const;
};
using ResidentChildPtr = std::unique_ptr<ResidentChild, ResidentChildDeleter>;

// Starts spec.program (found as runProcess finds it, with the same error
// texts) in spec.workDir with exactly spec.env. On Linux the child is also
// killed when the thread that started it ends: start it from a thread that
// lives as long as the child is wanted.
Result<ResidentChildPtr> startResidentChild(const ProcessSpec& spec);

enum class ChildStream { Output, Error };

// Blocks until some bytes of the child's standard output or error arrive and
// stores up to size of them at into. 0 at the end of the stream (the child
// has closed it, mostly by ending), -1 on a read error. One reader per stream.
long readResidentChild(ResidentChild& child, ChildStream stream, char* into, std::size_t size);

// Writes all of bytes to the child's standard input.
MaybeError writeResidentChild(ResidentChild& child, std::string_view bytes);

// Closes the child's standard input: the child reads its end.
void closeResidentInput(ResidentChild& child);

// Ends the child and whatever it started, at once; its streams then end.
// Safe while other threads read from or write to it, or wait for it.
void killResidentChild(ResidentChild& child);

// Blocks until the child has ended and returns its exit status (on Linux
// 128 + the signal's number when a signal ended it). What the child started
// and left running is ended with it. One waiter per child.
int waitResidentChild(ResidentChild& child);

// The child's process id.
long residentChildId(const ResidentChild& child);

// Ends every resident child that still runs (endChildProcesses calls it).
void endResidentChildren();

}  // namespace qh
