#pragma once

struct Platform;

// Fills in the platform services the app reaches, in this order: Google sign-in, preferences, speech
// recognition, URL opening (then the clipboard and the clock).
void RegisterGeneratedPlugins(Platform& platform);
