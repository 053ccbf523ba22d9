#pragma once
// The intercity screens that others open by class name.
void registerIntercityScreens();
