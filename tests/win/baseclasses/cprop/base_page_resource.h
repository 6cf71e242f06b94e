// Resource identifiers of the property-page base's own tests: two dialog
// templates of different sizes and fonts and their titles.
#pragma once

#define IDD_BASE_TEST_PAGE 3001
#define IDD_BASE_TEST_PAGE_LARGE 3002

#define IDS_BASE_TEST_PAGE_TITLE 3001
#define IDS_BASE_TEST_PAGE_LARGE_TITLE 3002
