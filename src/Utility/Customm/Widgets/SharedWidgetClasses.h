#pragma once
// Registers the shared text, label, button and progress widgets with the
// toolkit's class registry, so that interface files can name them
// (MYTextField, CustommButton, DetailTextView …). Safe to call more than
// once; call it before loading a file that names them.
void registerSharedWidgetClasses();
