#pragma once

// The help viewer's rules that need no window: which topics show the guide's tree, where a
// row of table Help goes in that tree, and where Resize places the controls.

#include "platform/base/Units.h"

#include <QString>

// False for the topics that show their page alone, with the User Guide button.
bool HelpTopicHasTree(qint16 topic);

// A row of the guide as a tree node: the root (190), a chapter (a whole hundred, or 301 to
// 399) or a page. Its tag: "B" and the number for the root and chapters, a blank and the
// number for pages.
enum class HelpNodeKind { Root, Chapter, Page };
HelpNodeKind HelpNodeKindOf(qint16 helpNo);
QString HelpNodeTag(qint16 helpNo);

// Chapters whose image follows the page shown: "B200" and the tags from "B300" to "B399".
bool HelpTagFollowsPage(const QString &tag);

// The topic a clicked node shows: the number after the tag's first character; the guide's
// page 310 shows the explorer's topic 411.
qint16 HelpTopicOfTag(const QString &tag);

struct HelpLayoutInput
{
    qint32 Width = 0;  // the window's inner area, twips
    qint32 Height = 0;
    bool TreeVisible = false;
    qint16 Topic = 0;     // HelpTopicNo
    qint32 TreeWidth = 0; // the tree's width before the layout
    qint32 ExitWidth = 0;
    qint32 ExitHeight = 0;
    qint32 PrintWidth = 0;
};

struct HelpLayout
{
    TwipRect Tree;
    TwipRect Text;
    qint32 ButtonTop = 0; // cmdExit, cmdPrint and cmdGuide
    qint32 ExitLeft = 0;
    qint32 PrintLeft = 0;
};

// Resize. The window's minimum size keeps it in the normal case; below it sizes stop at 0.
HelpLayout ComputeHelpLayout(const HelpLayoutInput &in);
