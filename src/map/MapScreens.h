#pragma once
// The map screens that others open by class name.
void registerMapScreens();
