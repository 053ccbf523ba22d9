#pragma once
// The bus screens that others open by class name.
void registerBusScreens();
