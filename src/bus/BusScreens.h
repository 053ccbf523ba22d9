#pragma once
// The bus screens that others open by class name, and the bus cells that
// interface files name.
void registerBusScreens();
