# Turns the page's scdoc markup into roff, then mends two things in what scdoc writes,
# so that what is typed can be copied from the page:
# - scdoc sets no hyphenation (.nh) and a ragged right (.ad l) before .TH, which resets
#   both; they are moved after it;
# - a hyphen in bold text (an option, a command, a file) becomes "\-", where the line is
#   never broken and which renders as the ASCII hyphen-minus.
#   cmake -DSCDOC=... -DSOURCE=page.scd -DPAGE=page.1 -P ScdocPage.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_VARIABLE roff ERROR_VARIABLE error
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc failed on ${SOURCE}: ${error}")
endif()

string(REGEX REPLACE "\n\\.nh\n\\.ad l\n" "\n" roff "${roff}")
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n.ad l\n" roff "${roff}")

# A loop of FIND and SUBSTRING: the text holds ';' and brackets, which lists would split.
set(out "")
while(TRUE)
    string(FIND "${roff}" "\\fB" start)
    if(start EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${roff}" 0 ${start} before)
    string(SUBSTRING "${roff}" ${start} -1 roff)
    string(FIND "${roff}" "\\fR" end)
    if(end EQUAL -1)
        string(LENGTH "${roff}" end)
    endif()
    string(SUBSTRING "${roff}" 0 ${end} bold)
    string(SUBSTRING "${roff}" ${end} -1 roff)
    string(REPLACE "-" "\\-" bold "${bold}")
    string(APPEND out "${before}${bold}")
endwhile()
file(WRITE ${PAGE} "${out}${roff}")
