/*
 * Copies the codes of the page model's queued commands, and builds the list to compare them with.
 */
#include "PagePosts.h"

#include "data/AlbumPageModel.h"

QList<int> PostedPageCodes()
{
    QList<int> codes;
    for (const PostedCommand &command : PageModel().commands())
        codes << command.Code;
    return codes;
}

QList<int> OnlyPosted(int code)
{
    return code == CmdNone ? QList<int>() : QList<int>{code};
}
