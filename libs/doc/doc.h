// The document model: the document record, its layer tree and everything a layer carries.
#pragma once

#include "doc/document.h"
#include "doc/fill.h"
#include "doc/guides.h"
#include "doc/ids.h"
#include "doc/layer.h"
#include "doc/mask.h"
#include "doc/settings.h"
#include "doc/smart.h"
#include "doc/style.h"
#include "doc/text_layer.h"
