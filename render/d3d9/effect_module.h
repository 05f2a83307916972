#pragma once
// Installs the effect class into the Direct3D renderer: effects made by its factory reach the
// renderer's viewport, texture cache and list of live effects.

// Makes the Direct3D renderers create d3d_effect_c; call once at start-up.
void installDirect3DEffects();
