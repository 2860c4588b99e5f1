/*
 * Holds the four shell scripts as templates and turns one into a finished script by putting in the
 * program's name and the request command. The scripts follow the same plan: collect the words up
 * to the cursor, call the program with them, split the directive off the end of its output, and
 * act on its bits. That makes them the reading side of what the hidden completion command prints,
 * so the line format and the bit values must change on both sides together. The bits appear as
 * plain numbers in the script text, where the compiler cannot check them.
 */
#include <string>

#include "cli/completion.h"
#include "cli/default_commands.h"

namespace nimbrel::cli {
namespace {

// @PROG@: the program's name; @ID@: the same made safe for function and
// variable names; @REQUEST@: __complete or __completeNoDesc.
std::string fill(std::string text, std::string_view program, bool descriptions) {
  // For "my-tool" this becomes "my_tool", giving shell functions such as __my_tool_debug.
  std::string id;
  for (const char c : program) {
    // Plain ASCII ranges, so the result does not depend on the locale; a character of several
    // UTF-8 bytes turns into one underscore per byte.
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id += word ? c : '_';
  }
  // Edits `text` in place. It is the function's own copy, so the templates stay unchanged.
  const auto replace_all = [&text](std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is never scanned again and the
    // loop ends. With "__@ID@_debug" and "nimbrel", the match at 2 is followed by a search from 9.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  replace_all("@REQUEST@", descriptions ? kCompleteCommand : kCompleteNoDescCommand);
  // The name goes in exactly as given, since the shell matches the typed command against it.
  replace_all("@PROG@", program);
  replace_all("@ID@", id);
  return text;
}

// _complete declares cur, words, cword, out and directive as locals, and the helpers it calls fill
// them through bash's dynamic scoping, so the words must be set before the request. The directive
// is what follows the last colon of the output: "create<TAB>New\n:4" leaves 4 and the line before
// it; anything but digits counts as 0. Bits 1, 2, 4 and 32 are handled first because 8 and 16
// return early with paths. Descriptions are shown only among several candidates, as a single one
// is inserted into the line. At 80 columns with a longest value of 10, 66 are left for the
// description.
constexpr const char* kBash = R"SCRIPT(# bash completion for @PROG@                                -*- shell-script -*-
#
# Every candidate comes from "@PROG@ @REQUEST@ <words>", so this script
# stays right whatever the version of @PROG@. The words typed are passed as
# they are and never evaluated: pressing TAB runs nothing but @PROG@.
# Set BASH_COMP_DEBUG_FILE to a file name to trace what happens.

__@ID@_debug() {
    if [[ -n ${BASH_COMP_DEBUG_FILE-} ]]; then
        printf '%s\n' "$*" >> "${BASH_COMP_DEBUG_FILE}"
    fi
}

# Sets cur, words and cword. bash splits "--flag=value" and "a:b" at the
# = and :, so those pieces are joined back into one word.
__@ID@_init_words() {
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n =: cur words cword
        return
    fi
    words=()
    local i word glue=0
    for ((i = 0; i <= COMP_CWORD && i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        if ((i > 0)) && [[ $word == "=" || $word == ":" || $glue == 1 ]]; then
            words[${#words[@]}-1]+=$word
        else
            words+=("$word")
        fi
        if [[ $word == "=" || $word == ":" ]]; then glue=1; else glue=0; fi
    done
    # The cursor sits after a space: an empty word is being completed.
    if ((COMP_CWORD >= ${#COMP_WORDS[@]})); then
        words+=("")
    fi
    cword=$((${#words[@]} - 1))
    cur=${words[cword]}
}

# Asks the program; sets out (candidate lines) and directive.
__@ID@_request() {
    local program=${words[0]}
    if [[ $program == "~/"* ]]; then
        program=$HOME/${program#"~/"}
    fi
    __@ID@_debug "request: ${words[*]:1:cword}"
    out=$("$program" @REQUEST@ "${words[@]:1:cword}" 2>/dev/null)
    directive=${out##*:}
    out=${out%:*}
    if [[ ! $directive =~ ^[0-9]+$ ]]; then
        directive=0
    fi
    __@ID@_debug "directive: ${directive}"
}

# Pads "value<TAB>description" lines into aligned "value  (description)"
# entries that fit the terminal width.
__@ID@_describe() {
    local longest=$1 i entry value desc room tab=$'\t'
    for i in "${!COMPREPLY[@]}"; do
        entry=${COMPREPLY[i]}
        [[ $entry == *"$tab"* ]] || continue
        value=${entry%%"$tab"*}
        desc=${entry#*"$tab"}
        room=$((${COLUMNS:-80} - longest - 4))
        if ((room > 8)); then
            printf -v value '%-*s' "$longest" "$value"
        else
            room=$((${COLUMNS:-80} - ${#value} - 4))
        fi
        if ((room > 0)); then
            if ((${#desc} > room)); then
                desc="${desc:0:room-1}…"
            fi
            value+="  ($desc)"
        fi
        COMPREPLY[i]=$value
    done
}

__@ID@_complete() {
    local cur words cword out directive i
    COMPREPLY=()
    __@ID@_init_words
    __@ID@_request

    if ((directive & 1)); then
        __@ID@_debug "the program reported an error"
        return
    fi
    if ((directive & 2)); then
        compopt -o nospace 2>/dev/null
    fi
    if ((directive & 4)); then
        compopt +o default 2>/dev/null
    fi
    if ((directive & 32)); then
        compopt -o nosort 2>/dev/null
    fi

    local -a candidates=()
    local line
    while IFS='' read -r line; do
        [[ -n $line ]] && candidates+=("$line")
    done <<< "$out"

    if ((directive & 8)); then
        # The candidates are file extensions.
        local extensions
        extensions=$(IFS='|'; printf '%s' "${candidates[*]}")
        local restore_extglob
        restore_extglob=$(shopt -p extglob)
        shopt -s extglob
        mapfile -t COMPREPLY < <(compgen -f -X "!*.@($extensions)" -- "$cur"; compgen -d -- "$cur")
        eval "$restore_extglob"
        return
    fi
    if ((directive & 16)); then
        # Directories only, below the candidate directory when one is given.
        if ((${#candidates[@]} > 0)); then
            mapfile -t COMPREPLY < <(cd -- "${candidates[0]}" 2>/dev/null && compgen -d -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        fi
        return
    fi

    local tab=$'\t' value longest=0
    for line in "${candidates[@]}"; do
        value=${line%%"$tab"*}
        [[ $value == "$cur"* ]] || continue
        COMPREPLY+=("$line")
        ((${#value} > longest)) && longest=${#value}
    done

    # One candidate, or inserting candidates one at a time (menu-complete,
    # insert-completions): values only. Otherwise show the descriptions.
    if ((${#COMPREPLY[@]} == 1)) || [[ ${COMP_TYPE-} == 37 || ${COMP_TYPE-} == 42 ]]; then
        for i in "${!COMPREPLY[@]}"; do
            COMPREPLY[i]=${COMPREPLY[i]%%"$tab"*}
        done
    else
        __@ID@_describe "$longest"
    fi
}

if [[ $(type -t compopt) == "builtin" ]]; then
    complete -o default -F __@ID@_complete @PROG@
else
    complete -o default -o nospace -F __@ID@_complete @PROG@
fi

# ex: ts=4 sw=4 et filetype=sh
)SCRIPT";

// The #compdef line must stay first, because compinit reads it there when the file lies in fpath.
// zsh counts words from 1, so words[1] is the program and the arguments start at 2; the (@) flag
// inside quotes keeps an empty last word. For "--type=k" the prefix "--type=" is handed over
// separately, since the candidates are bare values. With bit 8 or 16 (24 tests both) lines are
// kept raw, as extensions or a directory and not as entries for _describe. File names come last,
// when _describe adds nothing and bit 4 is clear.
constexpr const char* kZsh = R"SCRIPT(#compdef @PROG@
compdef _@ID@ @PROG@

# zsh completion for @PROG@
#
# Every candidate comes from "@PROG@ @REQUEST@ <words>". The words typed are
# passed as they are and never evaluated. Set BASH_COMP_DEBUG_FILE to a file
# name to trace what happens.

__@ID@_debug() {
    local file="$BASH_COMP_DEBUG_FILE"
    if [[ -n ${file} ]]; then
        print -r -- "$*" >> "${file}"
    fi
}

_@ID@() {
    local -a args completions flagPrefix noSpace keepOrder
    local out directive comp lastParam tab=$'\t'

    # Words after the program name, up to and including the one under the cursor.
    args=("${(@)words[2,CURRENT]}")
    lastParam=${words[CURRENT]}
    __@ID@_debug "request: ${args[*]}"

    out=$("${words[1]}" @REQUEST@ "${args[@]}" 2>/dev/null)
    directive=${out##*:}
    out=${out%:*}
    if [[ ! $directive =~ ^[0-9]+$ ]]; then
        directive=0
    fi
    __@ID@_debug "directive: ${directive}"

    if (( directive & 1 )); then
        return 1
    fi
    if (( directive & 2 )); then
        noSpace=(-S '')
    fi
    if (( directive & 32 )); then
        keepOrder=(-V)
    fi
    # Completing "--flag=value": the candidates are values; keep the prefix.
    if [[ $lastParam == -*=* ]]; then
        flagPrefix=(-P "${lastParam%%=*}=")
    fi

    local -a lines
    lines=("${(@f)out}")
    for comp in "${lines[@]}"; do
        [[ -z $comp ]] && continue
        if (( directive & 24 )); then
            completions+=("$comp")
            continue
        fi
        # _describe reads "value:description"; a colon in the value is escaped.
        local value=${comp%%$tab*}
        value=${value//:/\\:}
        if [[ $comp == *$tab* ]]; then
            completions+=("${value}:${comp#*$tab}")
        else
            completions+=("${value}")
        fi
    done

    if (( directive & 8 )); then
        local pattern="*.(${(j:|:)completions})"
        _files -g "$pattern"
        return
    fi
    if (( directive & 16 )); then
        if (( ${#completions} > 0 )); then
            _files -W "${completions[1]}" -/
        else
            _files -/
        fi
        return
    fi
    if (( ${#completions} > 0 )) && _describe ${keepOrder} "completions" completions ${flagPrefix} ${noSpace}; then
        return 0
    fi
    if (( directive & 4 )); then
        return 1
    fi
    _files
}

# Autoloaded from fpath, this file's body runs on the first TAB: complete
# now. Sourced, it only defines the function.
if [ "$funcstack[1]" = "_@ID@" ]; then
    _@ID@ "$@"
fi
)SCRIPT";

// _prepare works as the condition of a completion rule: success makes fish offer the global
// candidate list, failure lets it complete file names. An error therefore succeeds with an empty
// list, so that nothing is offered. The bits are taken out by division: for 6, floor(6/2) % 2 and
// floor(6/4) % 2 are both 1, and the filter part is 0. Two rules with opposite _keep_order tests
// are needed because -k is fixed per rule. Both functions ask the program themselves. The initial
// "complete -e" clears earlier rules, so loading the script again does not pile them up.
constexpr const char* kFish = R"SCRIPT(# fish completion for @PROG@
#
# Every candidate comes from "@PROG@ @REQUEST@ <words>". The words typed are
# passed as fish tokenised them and never evaluated. Set BASH_COMP_DEBUG_FILE
# to a file name to trace what happens.

function __@ID@_debug
    set -l file "$BASH_COMP_DEBUG_FILE"
    if test -n "$file"
        echo "$argv" >> $file
    end
end

# Asks the program; prints the candidate lines, the directive last.
function __@ID@_request
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    __@ID@_debug "request: $words[2..-1] $current"
    $words[1] @REQUEST@ $words[2..-1] "$current" 2>/dev/null
end

# Fills __@ID@_candidates; fails when fish should complete file names instead.
function __@ID@_prepare
    set -g __@ID@_candidates
    set -l lines (__@ID@_request)
    set -l directive (string replace -r '^:' '' -- $lines[-1])
    set -e lines[-1]
    if not string match -qr '^[0-9]+$' -- "$directive"
        set directive 0
    end
    __@ID@_debug "directive: $directive"

    if test (math "$directive % 2") -eq 1
        # An error: offer nothing, not even files.
        return 0
    end
    set -l nospace (math "floor($directive / 2) % 2")
    set -l nofiles (math "floor($directive / 4) % 2")
    set -l filter (math "floor($directive / 8) % 4")
    if test $filter -ne 0
        # Extension and directory filters: let fish complete paths.
        return 1
    end

    set -l current (commandline -ct)
    for line in $lines
        set -l value (string split -m1 -- \t $line)[1]
        if string match -q -- "$current*" "$value"
            set -a __@ID@_candidates $line
        end
    end

    if test (count $__@ID@_candidates) -eq 0
        if test $nofiles -eq 0
            return 1
        end
        return 0
    end
    if test $nospace -eq 1; and test (count $__@ID@_candidates) -eq 1
        # A second, longer candidate keeps fish from adding a space.
        set -l value (string split -m1 -- \t $__@ID@_candidates[1])[1]
        set -a __@ID@_candidates "$value."
    end
    return 0
end

function __@ID@_keep_order
    set -l lines (__@ID@_request)
    set -l directive (string replace -r '^:' '' -- $lines[-1])
    string match -qr '^[0-9]+$' -- "$directive"; or return 1
    test (math "floor($directive / 32) % 2") -eq 1
end

complete -c @PROG@ -e
complete -c @PROG@ -n '__@ID@_keep_order; and __@ID@_prepare' -f -k -a '$__@ID@_candidates'
complete -c @PROG@ -n 'not __@ID@_keep_order; and __@ID@_prepare' -f -a '$__@ID@_candidates'
)SCRIPT";

// What the block returns matters: an empty string keeps PowerShell from falling back to file
// names, while returning nothing allows it. That is why bits 1 and 4 give '' and the path filters
// a bare return. The directive is the last output line; the count check before slicing is needed
// because 0..-1 counts backwards in PowerShell and would pick up the directive line. Splitting
// into at most two parts keeps further tabs in the description. The tooltip falls back to the
// value since CompletionResult does not accept an empty one. Candidates are sorted here unless bit
// 32 asks for the program's order.
constexpr const char* kPowerShell = R"SCRIPT(# powershell completion for @PROG@
#
# Every candidate comes from "@PROG@ @REQUEST@ <words>". The words typed are
# passed as PowerShell parsed them and never evaluated. Set
# BASH_COMP_DEBUG_FILE to a file name to trace what happens.

function __@ID@_debug {
    if ($env:BASH_COMP_DEBUG_FILE) {
        "$args" | Out-File -Append -FilePath "$env:BASH_COMP_DEBUG_FILE"
    }
}

Register-ArgumentCompleter -CommandName '@PROG@' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, as PowerShell's parser split them.
    $Words = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $Program = $Words[0]
    $Arguments = @($Words | Select-Object -Skip 1)
    if ($WordToComplete -eq '') {
        # Before 7.3, an empty argument does not reach a native program.
        if ($PSVersionTable.PSVersion -lt [version]'7.3.0') { $Arguments += '""' } else { $Arguments += '' }
    }
    __@ID@_debug "request: $Arguments"

    $Out = @(& $Program @REQUEST@ @Arguments 2>$null)
    if ($Out.Count -eq 0) { return }
    $Directive = 0
    if ($Out[-1] -match '^:([0-9]+)$') { $Directive = [int]$Matches[1] }
    $Lines = @(if ($Out.Count -gt 1) { $Out[0..($Out.Count - 2)] })
    __@ID@_debug "directive: $Directive"

    if ($Directive -band 1) { return '' }
    if ($Directive -band 24) { return }  # extension and directory filters: paths

    $Candidates = @($Lines | Where-Object { $_ -ne '' } | ForEach-Object {
        $Value, $Description = $_.Split("`t", 2)
        [pscustomobject]@{ Value = $Value; Description = $Description }
    } | Where-Object { $_.Value -like "$WordToComplete*" })

    if ($Candidates.Count -eq 0) {
        if ($Directive -band 4) { return '' }
        return
    }
    $Space = if ($Directive -band 2) { '' } else { ' ' }
    if (-not ($Directive -band 32)) { $Candidates = @($Candidates | Sort-Object -Property Value) }
    $Candidates | ForEach-Object {
        $Tip = if ($_.Description) { $_.Description } else { $_.Value }
        [System.Management.Automation.CompletionResult]::new("$($_.Value)$Space", $_.Value, 'ParameterValue', $Tip)
    }
}
)SCRIPT";

}  // namespace

std::string BashCompletionScript(std::string_view program, bool descriptions) {
  // The template is copied into fill's by-value parameter, so each call starts with all
  // placeholders in place.
  return fill(kBash, program, descriptions);
}
std::string ZshCompletionScript(std::string_view program, bool descriptions) {
  // The name appears in two forms: "my-tool" stays as it is on the #compdef line, while the
  // function is called _my_tool.
  return fill(kZsh, program, descriptions);
}
std::string FishCompletionScript(std::string_view program, bool descriptions) {
  // Without descriptions the lines hold no tab, and the script's split on tab then yields the
  // whole line as the value.
  return fill(kFish, program, descriptions);
}
std::string PowerShellCompletionScript(std::string_view program, bool descriptions) {
  // Without descriptions the split leaves $Description null, so each tooltip shows the value
  // itself.
  return fill(kPowerShell, program, descriptions);
}

}  // namespace nimbrel::cli
