#pragma once
// Every subsystem's screens by class name: the app frame's, then each
// subsystem's own registration. Whatever starts the app (the simulator, a
// test) calls it once before the application delegate launches; it lives
// apart so that no subsystem's library links the app frame's back.
void registerAllScreens();
