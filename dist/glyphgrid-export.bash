# bash completion for glyphgrid-export                                  -*- shell-script -*-

# Every option of the exporter, one a line: its names, a bar, and what its value is:
#   (nothing)      the option takes no value
#   text           a value of the user's own; nothing is offered
#   face           an installed font family, as glyphgrid-export --list-faces prints them,
#                  or a font file when the word begins with / or ~/
#   font file      a font file (see _glyphgrid_export_fonts), or a folder
#   file           any file
#   file:EXTS      a file with one of the endings EXTS (pcx|png), or a folder
#   one of:A|B     one of the words A, B, ...
# A new option goes here and into glyphgrid-export.1.in; the test dist.options checks both.
_glyphgrid_export_options=(
    "-f --face|face"
    "--font-file|font file"
    "--face-index|text"
    "-y --style|one of:Regular|Italic|Bold|Bold Italic"
    "-s --size|text"
    "--px|text"
    "-m --mode|one of:monochrome|antialiased"
    "--hinting|one of:native|auto|none"
    "--min-color|text"
    "--max-color|text"
    "--chars|text"
    "--chars-file|file"
    "--format|one of:pcx|png"
    "--alpha|"
    "--descriptor|file:fnt|xml"
    "--descriptor-format|one of:text|xml"
    "--c-header|file:h"
    "--symbol|text"
    "--list-faces|"
    "-h --help|"
    "--version|"
)
# What the sheet, the one operand, may be called.
_glyphgrid_export_operand='file:pcx|png'
# The endings of the font files FreeType reads.
_glyphgrid_export_fonts='ttf|otf|ttc|otc|pfa|pfb|bdf|pcf|pcf.gz'

# Prints the kind of value option $1 takes, as in the table; fails for an unknown option.
_glyphgrid_export_kind()
{
    local entry name
    for entry in "${_glyphgrid_export_options[@]}"; do
        for name in ${entry%%|*}; do
            [[ $name == "$1" ]] && printf '%s' "${entry#*|}" && return 0
        done
    done
    return 1
}

# The word being completed as the shell will read it: quotes and backslashes are taken off
# by rule, never by eval, so that text such as $(...) on the line is only ever compared.
_glyphgrid_export_unquote()
{
    local word=$1 out="" i
    case $word in
        \'*) printf '%s' "${word:1}" && return ;;
        \"*) word=${word:1} ;;
    esac
    for ((i = 0; i < ${#word}; i++)); do
        [[ ${word:i:1} == \\ ]] && ((i + 1 < ${#word})) && ((i++))
        out+=${word:i:1}
    done
    printf '%s' "$out"
}

# Offers those of the words after $1 that begin with the text $1, each as one word whatever
# it holds: readline quotes them as it quotes file names, so "Bold Italic" stays one word.
_glyphgrid_export_offer()
{
    local typed=$1 word
    shift
    for word in "$@"; do
        [[ $word == "$typed"* ]] && COMPREPLY+=("$word")
    done
    compopt -o filenames 2>/dev/null
}

# Completes the current word as a value of the kind $1.
_glyphgrid_export_value()
{
    local typed words
    typed=$(_glyphgrid_export_unquote "$cur")
    case $1 in
        face)
            if [[ $typed == /* || $typed == "~/"* ]]; then
                _filedir "$_glyphgrid_export_fonts"
                return
            fi
            mapfile -t words < <("$command" --list-faces 2>/dev/null)
            _glyphgrid_export_offer "$typed" "${words[@]}"
            ;;
        "one of:"*)
            IFS='|' read -ra words <<<"${1#one of:}"
            _glyphgrid_export_offer "$typed" "${words[@]}"
            ;;
        file) _filedir ;;
        "font file") _filedir "$_glyphgrid_export_fonts" ;;
        file:*) _filedir "${1#file:}" ;;
    esac
}

_glyphgrid_export()
{
    local cur prev words cword split
    _init_completion -s || return
    local command=${words[0]} kind

    if [[ $prev == -* ]] && kind=$(_glyphgrid_export_kind "$prev") && [[ -n $kind ]]; then
        _glyphgrid_export_value "$kind"
        return
    fi
    $split && return

    if [[ $cur == -* ]]; then
        local entry name
        for entry in "${_glyphgrid_export_options[@]}"; do
            for name in ${entry%%|*}; do
                [[ $name == --* && $name == "$cur"* ]] || continue
                # An option that takes a value is offered with "=", to go on with the value.
                [[ -n ${entry#*|} ]] && name+="="
                COMPREPLY+=("$name")
            done
        done
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    _glyphgrid_export_value "$_glyphgrid_export_operand"
} &&
    complete -F _glyphgrid_export glyphgrid-export
