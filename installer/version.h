/*
 * The version is a string literal because the banner joins it to its neighbours.
 */
#pragma once

#define MORVANE_VERSION "0.1.0"
