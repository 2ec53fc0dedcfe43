/*
 * Maps show styles and area types to tree image indices: styles 6 to 9 and 24 keep their value and
 * all others give -1, while unlisted area types pass through unchanged.
 */
#include "document/treemodel.h"

namespace lv::doc {

int programImage(int showStyle)
{
    switch (showStyle) {
    case 6: case 7: case 8: case 9: case 24:
        return showStyle;
    default:
        return -1;
    }
}

int areaImage(int areaType)
{
    switch (areaType) {
    case 0: return ImagePictureTextArea;
    case 3: return ImageTemperatureArea;
    case 4: return ImageHumidityArea;
    case 5: return ImageNoiseArea;
    case 6: return ImageDynamicArea;
    default: return areaType;
    }
}

} // namespace lv::doc
