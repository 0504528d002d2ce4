#!/usr/bin/env bash
# Runs the README's recipes for sharing one batch list among many tasks,
# with the commands taken from the README itself: GNU parallel (its machines
# replaced by as many local slots), the Kubernetes Job's shell command (with
# the index and pod name Kubernetes gives each attempt) and the Slurm array
# script (with Slurm's variables). Every document must be converted once,
# every report line carry the document's line number in the list, and no
# attempt's report replace another's.
#   readme_recipes.sh README PROGRAM SAMPLE_WRITER
set -uo pipefail
readme=$1 program=$2 sample=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
# GNU parallel keeps its state below HOME.
export HOME=$tmp/home
mkdir -p "$HOME" "$tmp/bin"
ln -s "$program" "$tmp/bin/voralix-convert"
export PATH=$tmp/bin:$PATH

# The first fenced block in LANGUAGE after the paragraph starting with TEXT.
block() {
  awk -v text="$1" -v fence="\`\`\`$2" '
    index($0, text) == 1 { after = 1; next }
    after && $0 == fence { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$readme"
}

# A folder with a sample and a list of 30 documents, two empty lines among
# them (they count in the line numbers).
make_data() {
  local dir=$1
  mkdir -p "$dir"
  "$sample" "$dir/in.tif" >/dev/null || { echo "cannot write the sample" >&2; exit 1; }
  local n
  for n in $(seq 1 32); do
    case $n in
      5 | 17) echo ;;
      *) printf 'd%02d.pdf\tin.tif\n' "$n" ;;
    esac
  done >"$dir/list.tsv"
}

# "LINE OUTPUT STATUS" for every report line of the files given.
report_lines() {
  cat "$@" | sed -n 's/^{"line":\([0-9]*\),"output":"\([^"]*\)".*"status":"\([a-z]*\)".*/\1 \2 \3/p'
}

# Each document of the list is in the reports exactly once, converted,
# under its line number in the list; its PDF exists.
check_reports() {
  local what=$1 dir=$2; shift 2
  [ $# -gt 0 ] && [ -f "$1" ] || { fail "$what: no reports"; return; }
  local expected actual
  expected=$(awk -F'\t' 'NF > 1 { print NR, $1, "converted" }' "$dir/list.tsv" | sort)
  actual=$(report_lines "$@" | sort)
  [ "$(cat "$@" | wc -l)" -eq "$(wc -l <<<"$actual")" ] || fail "$what: report lines not understood"
  [ "$actual" = "$expected" ] ||
    fail "$what: the reports differ from the list:"$'\n'"$(diff <(echo "$expected") <(echo "$actual") | head -n 20)"
  local pdf
  for pdf in $(awk -F'\t' 'NF > 1 { print $1 }' "$dir/list.tsv"); do
    [ -s "$dir/$pdf" ] || fail "$what: $pdf not written"
  done
}

# Copies of the reports, to show later that none was replaced.
keep() { mkdir -p "$tmp/kept/$1" && cp -p "${@:2}" "$tmp/kept/$1/"; }
unchanged() {
  local what=$1 f; shift
  for f in "$@"; do
    cmp -s "$f" "$tmp/kept/$what/$(basename "$f")" || fail "$what: $(basename "$f") was replaced"
  done
}

# GNU parallel over local slots, as many as the README's machines have.
parallel_recipe() {
  local dir=$tmp/parallel
  make_data "$dir"
  local command
  command=$(block "GNU parallel" sh | sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
  local logins slots=0 login
  logins=$(sed -n 's/.*--sshlogin \([^ ]*\).*/\1/p' <<<"$command")
  # A machine without a number of slots has one per core.
  for login in ${logins//,/ }; do
    if [[ $login =~ ^([0-9]+)/ ]]; then
      slots=$((slots + BASH_REMATCH[1]))
    else
      slots=$((slots + $(nproc)))
    fi
  done
  [ "$slots" -gt 0 ] || { fail "parallel: no machines in the recipe"; return; }
  command=$(sed -e "s#--sshlogin [^ ]*#--sshlogin $slots/:#" -e "s#--workdir [^ ]*#--workdir $dir#" <<<"$command")
  (cd "$dir" && bash -c "$command") >"$tmp/parallel.log" 2>&1 || { cat "$tmp/parallel.log" >&2; fail "parallel: the recipe fails"; }
  check_reports parallel "$dir" "$dir"/report*.jsonl
}

# The Kubernetes Job: every index once, then index 2 retried by a new pod,
# then an attempt started a second time under the same pod name.
kubernetes_recipe() {
  local dir=$tmp/kubernetes
  make_data "$dir"
  local yaml command completions
  yaml=$(block "A Kubernetes" yaml)
  command=$(sed -n 's/^ *command: \["sh", "-c", "\(.*\)"\]$/\1/p' <<<"$yaml")
  completions=$(sed -n 's/^ *completions: *\([0-9]*\).*/\1/p' <<<"$yaml")
  [ -n "$command" ] && [ -n "$completions" ] || { fail "kubernetes: no command or completions in the Job"; return; }
  # Each attempt's pod has a name of its own, given to the command where
  # the Job passes it on.
  pod_name() { :; }
  if grep -qF 'name: POD_NAME' <<<"$yaml" && grep -qF 'fieldPath: metadata.name' <<<"$yaml"; then
    pod_name() { export POD_NAME=$1; }
  fi
  local i
  for i in $(seq 0 $((completions - 1))); do
    (cd "$dir" && pod_name "voralix-batch-$i-a1b2c" && JOB_COMPLETION_INDEX=$i sh -c "$command") >"$tmp/k8s.log" 2>&1 ||
      { cat "$tmp/k8s.log" >&2; fail "kubernetes: index $i fails"; }
  done
  check_reports kubernetes "$dir" "$dir"/reports/*
  local first=("$dir"/reports/*)
  [ -f "${first[0]}" ] || return
  keep kubernetes "${first[@]}"

  (cd "$dir" && pod_name voralix-batch-2-d3e4f && JOB_COMPLETION_INDEX=2 sh -c "$command") >"$tmp/k8s.log" 2>&1 ||
    { cat "$tmp/k8s.log" >&2; fail "kubernetes: the retried index fails"; }
  unchanged kubernetes "${first[@]}"
  local all=("$dir"/reports/*)
  [ ${#all[@]} -eq $((completions + 1)) ] || fail "kubernetes: the retry wrote no report of its own"
  local retried
  retried=$(report_lines $(printf '%s\n' "${all[@]}" | grep -vxF -f <(printf '%s\n' "${first[@]}")) | awk '{print $3}' | sort -u)
  [ "$retried" = skipped ] || fail "kubernetes: the retry did not skip the finished documents: $retried"

  (cd "$dir" && pod_name voralix-batch-3-a1b2c && JOB_COMPLETION_INDEX=3 sh -c "$command") >/dev/null 2>&1
  unchanged kubernetes "${first[@]}"
}

# The Slurm array script, every task, then task 0 requeued.
slurm_recipe() {
  local dir=$tmp/slurm
  make_data "$dir"
  block "A Slurm" sh >"$tmp/slurm.sh"
  local range cpus low high
  range=$(sed -n 's/^#SBATCH --array=\([0-9]*-[0-9]*\)$/\1/p' "$tmp/slurm.sh")
  cpus=$(sed -n 's/^#SBATCH --cpus-per-task=\([0-9]*\)$/\1/p' "$tmp/slurm.sh")
  [ -n "$range" ] && [ -n "$cpus" ] || { fail "slurm: no --array range or --cpus-per-task"; return; }
  low=${range%-*} high=${range#*-}
  local id
  for id in $(seq "$low" "$high"); do
    (cd "$dir" && SLURM_ARRAY_TASK_ID=$id SLURM_ARRAY_TASK_COUNT=$((high - low + 1)) SLURM_ARRAY_TASK_MIN=$low \
      SLURM_ARRAY_TASK_MAX=$high SLURM_CPUS_PER_TASK=$cpus sh "$tmp/slurm.sh") >"$tmp/slurm.log" 2>&1 ||
      { cat "$tmp/slurm.log" >&2; fail "slurm: task $id fails"; }
  done
  check_reports slurm "$dir" "$dir"/report-*.jsonl
  local first=("$dir"/report-*.jsonl)
  keep slurm "${first[@]}"
  (cd "$dir" && SLURM_ARRAY_TASK_ID=$low SLURM_ARRAY_TASK_COUNT=$((high - low + 1)) SLURM_RESTART_COUNT=1 \
    SLURM_CPUS_PER_TASK=$cpus sh "$tmp/slurm.sh") >"$tmp/slurm.log" 2>&1 ||
    { cat "$tmp/slurm.log" >&2; fail "slurm: the requeued task fails"; }
  unchanged slurm "${first[@]}"
}

parallel_recipe
kubernetes_recipe
slurm_recipe
[ "$failures" -eq 0 ] && exit 0
echo "$failures check(s) failed" >&2
exit 1
