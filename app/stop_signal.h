#pragma once
// The requests to stop the program that the system delivers (SIGINT and
// SIGTERM on Linux; Ctrl+C, Ctrl+Break and closing the console on Windows).

namespace qh {

// Called first, before any thread exists: stop requests are held back from
// every thread, so that only waitForStopRequest() sees them, and a client
// that goes away mid-write cannot end the process.
void holdStopRequests();

// From now on a stop request ends the process the system's usual way.
void releaseStopRequests();

// Holds stop requests back again and waits for the next one.
void waitForStopRequest();

}  // namespace qh
