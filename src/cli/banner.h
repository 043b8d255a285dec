/* banner.h: the texts of the banner, defined once. */
#ifndef ORVEL_BANNER_H
#define ORVEL_BANNER_H

#define ORVEL_BANNER "ORVEL-1 standalone compiler (0.1 2014-04-17)"
#define ORVEL_PROJECT_URL "https://example.org/orvel"
#define ORVEL_ENGINE_URL "https://example.org/orvel-engine"

#endif
