// The ad networks and the ways of taking them from a list, as the configuration document
// writes them (integers).
#pragma once

// An ad network. NONE, LOADING and NEWREQUEST are states the ad layer keeps at run time.
enum class ADS {
    VANTREL = 0,
    UNITY = 1,
    ADMOB = 2,
    VUNGLE = 3,
    IRONSOURCE = 4,
    FACEBOOK = 5,
    APPLOVIN = 6,
    MOPUB = 7,
    NONE = 8,
    LOADING = 9,
    NEWREQUEST = 10,
};

// How networks are taken from a list.
enum class ADSHOWINGTYPE { NORMAL = 0, ROTATIONAL = 1, BACKUP_ROTATIONAL = 2 };
