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

_lptport()
{
    local cur prev words cword split
    _init_completion -s || return
    local units="1ns 10ns 100ns 1us 10us 100us 1ms 10ms 100ms 1s"
    # Every duration takes a unit; a bare number is seconds.
    local durations="10us 100us 500us 1ms 2ms 10ms 100ms 250ms 500ms 1s 5s"
    # Readings a second, and the time between readings of wait and watch.
    local rates="100 1k 10k 100k 1M"
    local periods="100us 1ms 10ms 100ms"
    if [[ $split == true ]]; then
        [[ $prev == --virtual ]] && COMPREPLY=($(compgen -W "loopback printer" -- "$cur"))
        [[ $prev == --timescale ]] && COMPREPLY=($(compgen -W "$units" -- "$cur"))
        [[ $prev == --rate ]] && COMPREPLY=($(compgen -W "$rates" -- "$cur"))
        [[ $prev == --every ]] && COMPREPLY=($(compgen -W "0 $periods" -- "$cur"))
        [[ $prev == --record ]] && _filedir
        [[ $prev == --shared ]] && COMPREPLY=($(compgen -W "$(_lptport_shared)" -- "$cur"))
        return
    fi
    if [[ $prev == --timescale ]]; then
        COMPREPLY=($(compgen -W "$units" -- "$cur"))
        return
    fi
    if [[ $prev == --rate ]]; then
        COMPREPLY=($(compgen -W "$rates" -- "$cur"))
        return
    fi
    if [[ $prev == --every ]]; then
        COMPREPLY=($(compgen -W "0 $periods" -- "$cur"))
        return
    fi
    # A recording of the whole run: a file.
    if [[ $prev == --record ]]; then
        _filedir
        return
    fi
    # A shared virtual port's NAME: the ones this user has.
    if [[ $prev == --shared ]]; then
        COMPREPLY=($(compgen -W "$(_lptport_shared)" -- "$cur"))
        return
    fi
    # A script file, or - for standard input; nothing comes after it.
    if [[ $prev == -f || $prev == --file ]]; then
        COMPREPLY=($(compgen -W "-" -- "$cur"))
        _filedir
        return
    fi

    local commands="status ports info out in set clr not get shr shl pins pin drive input watch record selftest doctor sleep wait pulse toggle expect"
    local options="--virtual --virtual=loopback --virtual=printer --shared --timescale --rate --realtime --help -h --version -v"
    options+=" -f --file -i --interactive"
    options+=" --record --watch"
    commands+=" monitor"

    # Walk the words before the cursor: options first, then commands, each
    # with its arguments. An optional last argument is taken as such unless
    # it names a command.
    local i=1 virtual="" command="" argument=0 recorded=""
    while ((i < cword)) && [[ ${words[i]} == -* ]]; do
        [[ ${words[i]} == --virtual* ]] && virtual=1
        [[ ${words[i]} == --record* || ${words[i]} == --watch ]] && recorded=1
        [[ ${words[i]} == --timescale || ${words[i]} == --rate ]] && ((i++)) # its value
        [[ ${words[i]} == --record ]] && ((i++))    # its FILE
        [[ ${words[i]} == --shared ]] && ((i++))    # its NAME
        ((i++))
    done
    for (( ; i < cword; i++)); do
        local word=${words[i]} count
        # A command's own option takes no place among its arguments, nor
        # does the value of --every.
        [[ $command == watch && $word == --share ]] && continue
        [[ ($command == watch || $command == wait) && $word == --every* ]] && {
            [[ $word == --every ]] && ((i++))
            continue
        }
        case $command in
            status | ports | "") count=0 ;;
            help) count=1 ;;
            in | shr | shl | pins | info | doctor) count=1 ;;
            out | set | clr | not | get | pin | watch | selftest) count=2 ;;
            drive | input | record) count=3 ;;
            monitor) count=1 ;;
            sleep) count=1 ;;
            wait | toggle) count=4 ;;
            expect) count=3 ;;
            pulse) count=5 ;;
            *) count=0 ;;
        esac
        # Timed commands: their optional arguments end at a command's name.
        local least=$count
        case $command in
            wait | pulse | toggle) least=3 ;;
            expect) least=2 ;;
        esac
        if ((argument >= least && argument < count)) && [[ " $commands " == *" $word "* ]]; then
            count=$argument
        fi
        case $command in
            watch | selftest) # the second argument may be left out
                if ((argument == 1)) && [[ " $commands " == *" $word "* ]]; then
                    count=1
                fi
                ;;
        esac
        if ((argument < count)); then
            ((argument++))
        else
            command=$word argument=0
        fi
    done

    # help takes one command, as at the prompt.
    if [[ $command == help ]]; then
        ((argument == 0)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    if [[ -z $command && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if [[ $command == watch && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--share --every" -- "$cur"))
        return
    fi
    if [[ $command == wait && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--every" -- "$cur"))
        return
    fi

    local bases
    if [[ $virtual ]]; then
        bases=0x378
    else
        bases=$(_lptport_bases)
    fi
    local registers="" base
    for base in $bases; do
        registers+=" $(printf '0x%x 0x%x 0x%x' $((base)) $((base + 1)) $((base + 2)))"
    done

    local next=commands
    case $command:$argument in
        out:0 | in:0 | set:0 | clr:0 | not:0 | get:0 | shr:0 | shl:0) next=registers ;;
        pins:0 | pin:0 | drive:0 | input:0 | watch:0 | record:0 | selftest:0 | info:0) next=bases ;;
        set:1 | clr:1 | not:1 | get:1) next=bits ;;
        pin:1) next=pins ;;
        drive:1) next=outputs ;;
        drive:2) next=levels ;;
        input:1) next=inputs ;;
        input:2) next=expected ;;
        out:1 | record:1) next=none ;; # BITS (binary, or hexadecimal written 0x) and SECONDS are typed
        record:2) next=file ;;
        watch:1) next=commands ;;
        doctor:0) next=bases ;;
        monitor:0) next=bases ;;
        monitor:1) next=none ;; # it runs alone, until quit
        doctor:1) next=none ;; # it runs alone
        wait:0 | pulse:0 | toggle:0 | expect:0) next=bases ;;
        wait:1) next=inputs ;;
        pulse:1 | toggle:1) next=outputs ;;
        expect:1) next=pins ;;
        wait:2) next=conditions ;;
        expect:2) next=expected ;;
        sleep:0 | pulse:2 | pulse:4 | toggle:2) next=durations ;;
        wait:3 | toggle:3) next=durationsorcommands ;;
        pulse:3) next=countsorcommands ;;
        selftest:1) next=wiring ;;
    esac

    # monitor goes alone on its line, unrecorded: offered only as the first
    # command, and not after --record or --watch.
    [[ -n $command || -n $recorded ]] && commands=${commands/ monitor/}

    case $next in
        commands) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        registers) COMPREPLY=($(compgen -W "$registers" -- "$cur")) ;;
        bases) COMPREPLY=($(compgen -W "$bases" -- "$cur")) ;;
        bits) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7" -- "$cur")) ;;
        pins) COMPREPLY=($(compgen -W "$(echo {1..17})" -- "$cur")) ;;
        outputs) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 14 16 17" -- "$cur")) ;;
        levels) COMPREPLY=($(compgen -W "high low toggle" -- "$cur")) ;;
        inputs) COMPREPLY=($(compgen -W "2 3 4 5 6 7 8 9 10 11 12 13 15" -- "$cur")) ;;
        conditions) COMPREPLY=($(compgen -W "high low rising falling change" -- "$cur")) ;;
        expected) COMPREPLY=($(compgen -W "high low" -- "$cur")) ;;
        durations) COMPREPLY=($(compgen -W "$durations" -- "$cur")) ;;
        durationsorcommands) COMPREPLY=($(compgen -W "$durations $commands" -- "$cur")) ;;
        countsorcommands) COMPREPLY=($(compgen -W "1 10 100 1000 $commands" -- "$cur")) ;;
        wiring) COMPREPLY=($(compgen -W "standard $commands" -- "$cur")) ;;
        file)
            COMPREPLY=($(compgen -W "-" -- "$cur"))
            _filedir
            ;;
        none) ;;
    esac
} &&
    complete -F _lptport lptport

# ex: filetype=sh
