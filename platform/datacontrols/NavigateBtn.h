#pragma once

// The navigator's buttons, in the order they stand.
enum TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

inline constexpr int NavigateBtnCount = nbRefresh + 1;
