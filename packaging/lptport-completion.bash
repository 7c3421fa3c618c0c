# bash completion for lptport                                -*- shell-script -*-

# Base addresses of the machine's ports, in hexadecimal: the first field of
# each port's base-addr in DIR (the kernel's list by default).
_lptport_bases()
{
    local dir=${1:-/proc/sys/dev/parport} file base
    for file in "$dir"/*/base-addr; do
        [[ -r $file ]] || continue
        read -r base _ <"$file" && [[ $base == +([0-9]) ]] &&
            printf '0x%x\n' "$base"
    done
}

# The shared virtual ports of this user, by name, in DIR (where lptport keeps
# them by default).
_lptport_shared()
{
    local dir=${1:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/lpttest}} file
    dir=${dir:-/tmp/lpttest-$EUID}
    for file in "$dir"/virtual-*; do
        [[ -f $file ]] && printf '%s\n' "${file##*/virtual-}"
    done
}

# The words come from lptport itself, which reads its table of commands and
# opens no port (as git's completion asks git); the machine's ports, files
# and shared ports are filled in here where it names them.
_lptport()
{
    local cur prev words cword split
    _init_completion -s || return
    local program=${words[0]} line base
    [[ $program == \~/* ]] && program=$HOME/${program#\~/}
    [[ $program == */* ]] || program=$(type -P "$program") || return
    COMPREPLY=()
    while IFS= read -r line; do
        case $line in
            @base) COMPREPLY+=($(compgen -W "$(_lptport_bases)" -- "$cur")) ;;
            @register)
                for base in $(_lptport_bases); do
                    COMPREPLY+=($(compgen -W "$(printf '0x%x 0x%x 0x%x' $((base)) $((base + 1)) \
                        $((base + 2)))" -- "$cur"))
                done
                ;;
            @shared) COMPREPLY+=($(compgen -W "$(_lptport_shared)" -- "$cur")) ;;
            @file) _filedir ;;
            *) COMPREPLY+=("$line") ;;
        esac
    done < <("$program" --complete "${words[@]:1:cword}" 2>/dev/null)
} &&
    complete -F _lptport lptport

# ex: filetype=sh
