#pragma once

#include <functional>

// The program's logic runs on the user-interface thread; every wait goes through the event
// loop so that timers, serial and socket events keep arriving. A wait sleeps in the event
// dispatcher until an event or its deadline: it never spins.
namespace MessagePump {

// Delivers the events that are pending now and returns.
void ProcessMessages();

// Waits ms milliseconds while delivering events.
void PumpDelay(int ms);

// Delivers events until done() turns true (checked after every batch of events) or ms
// milliseconds have passed; a negative ms waits without a deadline. Returns done().
bool PumpUntil(const std::function<bool()>& done, int ms);

// Ends every running PumpUntil/PumpDelay early by nudging them to re-check; used by code that
// changes a waited-for condition outside an event (e.g. directly from a handler).
void Wake();

// How deeply event delivery is nested here: the running event loops plus the waits above.
// Code that must not be re-entered from an event compares it with the depth it began at.
int Depth();

} // namespace MessagePump
