#pragma once

#include <string>
#include <vector>

namespace lv::doc {

// Tree images, which are also how the editor tells node kinds apart.
enum TreeImage {
    ImageGroup = 0,
    ImageScreenOnline = 3,
    ImageScreenOffline = 23,
    ImageNormalProgram = 7,
    ImageSharedProgram = 8,
    ImageDynamicProgram = 24,
    ImagePictureTextArea = 10,
    ImageTemperatureArea = 14,
    ImageHumidityArea = 15,
    ImageNoiseArea = 16,
    ImageDynamicArea = 25,
};

// Check mark state images.
enum StateImage { StateUnchecked = 4, StateChecked = 5 };

// One node of the screen tree as the loader builds it: what a tree widget shows
// and the data it keeps per node, without the widget.
struct TreeNode {
    enum class Kind { Group, Screen, Program, Area };

    Kind kind = Kind::Group;
    std::string text;
    int image = -1;
    bool checked = false;

    int absoluteIndex = 0;   // group: its "AbsoluteIndex"
    int parentIndex = 0;     // screen: its "ParentIndex" (tagScreenNodeData)
    std::string screenSrc;   // screen: its "Screen_src" (tagScreenNodeData)

    // Positions in the documents (-1 where they do not apply).
    int screen = -1;
    int program = -1;
    int area = -1;

    std::vector<TreeNode> children;

    int stateImage() const { return checked ? StateChecked : StateUnchecked; }
};

// The tree image of a program by its "Pro_showstyle"; -1 for a kind the tree has no image for.
int programImage(int showStyle);
// The tree image of an area by its "Area_type".
int areaImage(int areaType);

} // namespace lv::doc
