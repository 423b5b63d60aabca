/*
 * Defines the abstract source's virtual destructor in one translation unit.
 */
#include "kit/services/ads/AdSource.h"

namespace kit::services::ads {

AdSource::~AdSource() = default;

}  // namespace kit::services::ads
